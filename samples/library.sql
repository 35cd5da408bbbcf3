-- The sample database: a small lending library.
PRAGMA page_size = 4096;

CREATE TABLE authors (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    country TEXT,
    born INTEGER
);

CREATE TABLE books (
    id INTEGER PRIMARY KEY,
    title TEXT NOT NULL,
    author_id INTEGER REFERENCES authors(id),
    year INTEGER,
    price REAL,
    in_stock BOOLEAN
);
CREATE INDEX books_by_author ON books(author_id);

-- Keyed by an ISBN-like code; no rowid.
CREATE TABLE editions (
    isbn TEXT PRIMARY KEY,
    book_id INTEGER NOT NULL,
    format TEXT,
    pages INTEGER
) WITHOUT ROWID;

-- Long texts and binary covers.
CREATE TABLE reviews (
    id INTEGER PRIMARY KEY,
    book_id INTEGER,
    reviewer TEXT,
    body TEXT,
    cover BLOB
);

CREATE TABLE "loan history" (
    loan_id INTEGER PRIMARY KEY,
    book_id INTEGER,
    member TEXT,
    loaned_on TEXT,
    returned_on TEXT
);

CREATE VIEW available_books AS SELECT id, title FROM books WHERE in_stock;

INSERT INTO authors(id, name, country, born) VALUES
 (1, 'Selma Lagerlöf', 'Sweden', 1858),
 (2, 'Halldór Laxness', 'Iceland', 1902),
 (3, 'Wisława Szymborska', 'Poland', 1923),
 (4, 'Jorge Luis Borges', 'Argentina', 1899),
 (5, 'Natsume Sōseki', 'Japan', 1867),
 (6, 'Chinua Achebe', 'Nigeria', 1930),
 (7, 'Tove Jansson', 'Finland', 1914),
 (8, 'Italo Calvino', 'Italy', 1923);

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200)
INSERT INTO books(id, title, author_id, year, price, in_stock)
SELECT i,
       'Volume ' || i || ' of the ' || (CASE i % 4 WHEN 0 THEN 'collected works' WHEN 1 THEN 'letters'
                                         WHEN 2 THEN 'essays' ELSE 'stories' END),
       1 + (i * 7) % 8,
       1880 + (i * 13) % 140,
       CASE WHEN i % 17 = 0 THEN NULL ELSE round(5 + ((i * 37) % 4000) / 100.0, 2) END,
       (i % 3) <> 0
FROM n;

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 900)
INSERT INTO editions(isbn, book_id, format, pages)
SELECT printf('978-%d-%05d-%d', 1 + i % 9, (i * 7919) % 100000, i % 10),
       1 + (i * 3) % 1200,
       CASE i % 3 WHEN 0 THEN 'hardcover' WHEN 1 THEN 'paperback' ELSE 'e-book' END,
       96 + (i * 31) % 900
FROM n;

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60)
INSERT INTO reviews(id, book_id, reviewer, body, cover)
SELECT i,
       1 + (i * 11) % 1200,
       CASE i % 4 WHEN 0 THEN 'Ana' WHEN 1 THEN 'Björn' WHEN 2 THEN 'Chidi' ELSE 'Dörte' END,
       'Review ' || i || ': ' || replace(hex(zeroblob(40 + (i * 53) % 400)), '00',
                                       'A slow, generous book that rewards a second reading. '),
       CASE WHEN i % 5 = 0 THEN NULL ELSE randomblob(256 + i) END
FROM n;

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500)
INSERT INTO "loan history"(loan_id, book_id, member, loaned_on, returned_on)
SELECT i,
       1 + (i * 29) % 1200,
       'member-' || (1 + (i * 17) % 300),
       date('2025-01-01', '+' || (i % 700) || ' days'),
       CASE WHEN i % 9 = 0 THEN NULL ELSE date('2025-01-01', '+' || (i % 700 + 14) || ' days') END
FROM n;

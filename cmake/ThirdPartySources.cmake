# SQLite, RE2 and GoogleTest built from their own sources, for a target that has
# no packages of them (the Windows engine build). scripts/test-windows.sh
# unpacks SQLite's amalgamation into ${BRISOLO_DEPS_DIR}/sqlite and RE2's
# sources into ${BRISOLO_DEPS_DIR}/re2; GoogleTest comes from Debian's
# googletest package. The targets take the names the system packages give
# them, so the engines and tests link them unchanged.

# SQLite with the options of Debian's build that change what a database may
# hold or how SQL and file names are read.
add_library(bso_dep_sqlite3 STATIC ${BRISOLO_DEPS_DIR}/sqlite/sqlite3.c)
target_include_directories(bso_dep_sqlite3 SYSTEM PUBLIC ${BRISOLO_DEPS_DIR}/sqlite)
target_compile_definitions(bso_dep_sqlite3 PRIVATE
  SQLITE_THREADSAFE=1 SQLITE_USE_URI=1 SQLITE_SECURE_DELETE SQLITE_LIKE_DOESNT_MATCH_BLOBS
  SQLITE_MAX_VARIABLE_NUMBER=250000 SQLITE_MAX_SCHEMA_RETRY=25 SQLITE_ENABLE_COLUMN_METADATA
  SQLITE_ENABLE_FTS3 SQLITE_ENABLE_FTS3_PARENTHESIS SQLITE_ENABLE_FTS4 SQLITE_ENABLE_FTS5
  SQLITE_ENABLE_RTREE SQLITE_ENABLE_DBSTAT_VTAB SQLITE_ENABLE_MATH_FUNCTIONS SQLITE_SOUNDEX)
target_compile_options(bso_dep_sqlite3 PRIVATE -w)
target_link_libraries(bso_dep_sqlite3 PUBLIC Threads::Threads)
add_library(SQLite::SQLite3 ALIAS bso_dep_sqlite3)

# RE2's library sources (not its tests, benchmarks or PCRE shim).
set(re2_dir ${BRISOLO_DEPS_DIR}/re2)
add_library(bso_dep_re2 STATIC)
foreach(name bitstate compile dfa filtered_re2 mimics_pcre nfa onepass parse perl_groups prefilter
             prefilter_tree prog re2 regexp set simplify stringpiece tostring unicode_casefold unicode_groups)
  target_sources(bso_dep_re2 PRIVATE ${re2_dir}/re2/${name}.cc)
endforeach()
target_sources(bso_dep_re2 PRIVATE ${re2_dir}/util/rune.cc ${re2_dir}/util/strutil.cc)
target_include_directories(bso_dep_re2 SYSTEM PUBLIC ${re2_dir})
target_compile_definitions(bso_dep_re2 PRIVATE NOMINMAX)
target_compile_options(bso_dep_re2 PRIVATE -w)
target_link_libraries(bso_dep_re2 PUBLIC Threads::Threads)
add_library(PkgConfig::RE2 ALIAS bso_dep_re2)

if(BRISOLO_TESTS)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # Defines GTest::gtest and GTest::gtest_main itself.
  add_subdirectory(${BRISOLO_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL)
endif()

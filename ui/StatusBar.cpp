/*
 * Composes the bar's main line from pieces that are told separately: a summary, indexing progress
 * or an error, and a match count in front. The setters store their piece, and updateDisplay joins
 * the count and valueText into infoLabel. Comparing valueText with infoText or progressText tells
 * whether the line still follows the load or holds a text the controller put there, so these
 * comparisons must run before either text is rebuilt. Sorting, searching, saving and the reading
 * notice have labels of their own, whose links come back as signals or open the format menu.
 */
#include "ui/StatusBar.h"

#include "ui/MatchSummary.h"
#include "ui/TextFormat.h"
#include "ui/ViewerTheme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>

#include <algorithm>

namespace bso::ui {

namespace {

// Sizes at scale 1; updateTheme multiplies them by the scale it is given.
constexpr int kBarHeight = 26;
constexpr int kProgressWidth = 80;
constexpr int kProgressHeight = 12;
// The hrefs that link() writes into the labels and the constructor's handlers compare with.
const QLatin1String kFormatLink("format");
const QLatin1String kCancelLink("cancel");
const QLatin1String kDismissLink("dismiss");
// Between the parts of the line in its plain text.
const QString kPartSeparator = QStringLiteral("  \u00b7  ");

} // namespace

StatusBar::StatusBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("btmBar"));
    // The controller's style sheet paints the background of this plain QWidget.
    setAttribute(Qt::WA_StyledBackground, true);
    boxLayout = new QHBoxLayout(this);
    boxLayout->setContentsMargins(12, 2, 12, 2);
    boxLayout->setSpacing(4);

    infoLabel = new QLabel(this);
    infoLabel->setObjectName(QStringLiteral("statusInfo"));
    infoLabel->setTextFormat(Qt::PlainText);
    infoLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    infoLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    noticeLabel = new QLabel(this);
    noticeLabel->setObjectName(QStringLiteral("statusNotice"));
    noticeLabel->setTextFormat(Qt::RichText);
    noticeLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    noticeLabel->hide();

    sortLabel = new QLabel(this);
    sortLabel->setObjectName(QStringLiteral("statusSorting"));
    sortLabel->setTextFormat(Qt::RichText);
    sortLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // Gives the label its text before it is first shown.
    setSortProgress(-1);
    sortLabel->hide();

    searchLabel = new QLabel(this);
    searchLabel->setObjectName(QStringLiteral("statusSearch"));
    searchLabel->setTextFormat(Qt::RichText);
    searchLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    searchLabel->hide();

    saveLabel = new QLabel(this);
    saveLabel->setObjectName(QStringLiteral("statusSave"));
    saveLabel->setTextFormat(Qt::RichText);
    saveLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    saveLabel->hide();

    // The summary takes the width it needs; the current cell the rest,
    // shortened with an ellipsis (whole in its tooltip), and sets no least
    // width for the window.
    cellLabel = new QLabel(this);
    cellLabel->setObjectName(QStringLiteral("statusCell"));
    cellLabel->setTextFormat(Qt::PlainText);
    cellLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The bar watches the label's resizes to cut the text again for each new width.
    cellLabel->installEventFilter(this);
    cellLabel->hide();

    progressBar = new QProgressBar(this);
    // An empty range makes the progress bar a busy indicator with no percentage.
    progressBar->setRange(0, 0);
    progressBar->setTextVisible(false);
    progressBar->hide();

    boxLayout->addWidget(infoLabel);
    boxLayout->addWidget(cellLabel, 1);
    boxLayout->addWidget(noticeLabel);
    boxLayout->addWidget(sortLabel);
    boxLayout->addWidget(searchLabel);
    boxLayout->addWidget(saveLabel);
    boxLayout->addWidget(progressBar);

    connect(infoLabel, &QLabel::linkActivated, this, [this](const QString& link) {
        if (link == kFormatLink)
            showFormatMenu();
    });
    // Leaving the link reports an empty link, which puts the whole line back as the tooltip.
    connect(infoLabel, &QLabel::linkHovered, this, [this](const QString& link) {
        infoLabel->setToolTip(link == kFormatLink ? tr("Reading options") : shownText);
    });
    connect(noticeLabel, &QLabel::linkActivated, this, [this](const QString& link) {
        if (link == kFormatLink)
            showFormatMenu();
    });
    connect(sortLabel, &QLabel::linkActivated, this, [this](const QString& link) {
        if (link == kCancelLink)
            emit cancelSortRequested();
    });
    connect(searchLabel, &QLabel::linkActivated, this, [this](const QString& link) {
        if (link == kCancelLink)
            emit cancelSearchRequested();
    });
    // The bar only reports the click; the note stays until setSaveNote is called again.
    connect(saveLabel, &QLabel::linkActivated, this, [this](const QString& link) {
        if (link == kCancelLink)
            emit cancelSaveRequested();
        else if (link == kDismissLink)
            emit saveNoteDismissed();
    });
    clear();
}

QString StatusBar::indexingErrorText() const
{
    return fillFormat(tr("Indexing error: %1"), {indexingError});
}

QString StatusBar::currentInfoText() const
{
    // An error outranks progress, and progress outranks the summary.
    if (!indexingError.isEmpty())
        return indexingErrorText();
    if (indexing && !progressText.isEmpty())
        return progressText;
    return infoText;
}

// Summary of a view that is not paged. With truncated set, 1000 rows of a totalRows of 5000 read
// as "Showing 1000 of 5000", while a totalRows of 0 counts as unknown and reads as "1000+ rows".
void StatusBar::setLoadInfo(int rows, int columns, long long fileSize, long long elapsedMs, const QString& formatName,
                            const QString& libraryCredit, bool truncated, unsigned long long totalRows)
{
    Q_UNUSED(fileSize);
    Q_UNUSED(libraryCredit);
    filter.paged = false;
    hasLoadInfo = true;
    if (!truncated)
        infoText = fillFormat(QStringLiteral("%1  ·  %L2 rows  ·  %3 columns  ·  %4 ms"),
                              {formatName, rows, columns, elapsedMs});
    else if (totalRows > 0)
        infoText = fillFormat(QStringLiteral("%1  ·  Showing %L2 of %L3 rows  ·  %4 columns"),
                              {formatName, rows, totalRows, columns});
    else
        infoText = fillFormat(QStringLiteral("%1  ·  %L2+ rows  ·  %3 columns"), {formatName, rows, columns});
    progressBar->hide();
    setValueText(infoText);
}

// Composes the summary afresh from the paged record, which drops the warnings appended to it. The
// format's name must stay first, because linkedText cuts it off by its length.
void StatusBar::rebuildPagedTexts()
{
    const QString total = paged.total ? fillFormat(QStringLiteral("%L1"), {*paged.total}) : QStringLiteral("...");
    infoText = fillFormat(QStringLiteral("%1  ·  rows %L2-%L3 of %4  ·  %5 columns"),
                          {paged.formatName, paged.firstRow, paged.lastRow, total, paged.columns});
    // Forgetting the last warning lets the same one be appended to the new summary.
    lastWarning.clear();
}

void StatusBar::setPagedLoadInfo(long long firstRow, long long lastRow, std::optional<long long> totalRows,
                                 int columns, long long fileSize, long long elapsedMs, const QString& formatName,
                                 const QString& libraryCredit)
{
    Q_UNUSED(fileSize);
    Q_UNUSED(elapsedMs);
    Q_UNUSED(libraryCredit);
    filter.paged = true;
    paged.firstRow = firstRow;
    paged.lastRow = lastRow;
    paged.total = totalRows;
    paged.columns = columns;
    paged.formatName = formatName;
    hasLoadInfo = true;
    rebuildPagedTexts();

    // The rebuilt summary has lost the indexing error, so it is appended again.
    if (!indexingError.isEmpty())
        setWarning(indexingError);
    if (!indexing)
        progressBar->hide();
    setValueText(currentInfoText());
}

// Ends indexing with the known row count. The indexing state is cleared even when there is no
// paged summary to update.
void StatusBar::updatePagedTotal(long long totalRows)
{
    // Kept for the comparison below, since the field is cleared next.
    const QString oldProgress = progressText;
    indexing = false;
    progressText.clear();
    indexingError.clear();
    if (!filter.paged || !hasLoadInfo)
        return;

    paged.total = totalRows;
    progressBar->hide();
    const QString oldInfo = infoText;
    rebuildPagedTexts();
    // Text of the controller's own (the current cell, a message) stays.
    const bool ownText = !valueText.isEmpty() && valueText != oldInfo && valueText != oldProgress;
    if (!ownText)
        setValueText(infoText);
}

void StatusBar::setIndexingProgress(long long records)
{
    // Decided before progressText changes: on a second report the line still shows the first one's
    // text, and compared with the new text it would look like the controller's own and stop
    // following.
    const bool follows = valueText.isEmpty() || valueText == infoText || valueText == progressText;
    indexing = true;
    progressText = fillFormat(tr("Loading records: %L1..."), {records});
    progressBar->show();
    if (follows)
        setValueText(progressText);
}

void StatusBar::setIndexingFailed(const QString& error)
{
    indexing = false;
    progressText.clear();
    indexingError = error;
    progressBar->hide();
    // Only a loaded summary can carry the warning; the line itself shows the error either way, in
    // place of whatever was there.
    if (hasLoadInfo)
        setWarning(error);
    setValueText(indexingErrorText());
}

void StatusBar::setWarning(const QString& text)
{
    // Stops a direct repeat only: the warnings A, A append once, but A, B, A append three times.
    if (text.isEmpty() || text == lastWarning)
        return;
    lastWarning = text;
    // Checked before infoText grows, because afterwards the shown text would no longer equal it.
    const bool follows = valueText.isEmpty() || valueText == infoText;
    infoText += fillFormat(QStringLiteral("  (Warning: %1)"), {text});
    if (follows)
        setValueText(infoText);
}

void StatusBar::setPagedMode(bool on)
{
    filter.paged = on;
    updateDisplay();
}

void StatusBar::setFilterMatchCount(int count, bool active)
{
    filter.matches = count;
    filter.active = active;
    updateDisplay();
}

// Every change of valueText goes through here, which keeps shownText and the label in step with
// it.
void StatusBar::setValueText(const QString& text)
{
    valueText = text;
    updateDisplay();
}

QString StatusBar::text() const
{
    // The cell's part comes from its tooltip, which holds the whole text even when the label shows
    // it shortened. The sort, search and save notes are not part of the line.
    QString line = shownText;
    for (const QString& part : {cellLabel->toolTip(), notice}) {
        if (!part.isEmpty())
            line += kPartSeparator + part;
    }
    return line;
}

void StatusBar::setCellText(const QString& text)
{
    // The tooltip is set first, because elideCellText reads the whole text back from it.
    cellLabel->setToolTip(text);
    cellLabel->setVisible(!text.isEmpty());
    elideCellText();
}

void StatusBar::elideCellText()
{
    const QString whole = cellLabel->toolTip();
    cellLabel->setText(cellLabel->fontMetrics().elidedText(whole, Qt::ElideRight, cellLabel->width()));
}

bool StatusBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == cellLabel && event->type() == QEvent::Resize)
        elideCellText();
    // The event is passed on, so the label still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

// The three values are filled in at one go, so a "%1" inside the text stays as it is. Only the
// text is escaped; href has to be a plain constant such as those above.
QString StatusBar::link(const QString& href, const QString& text) const
{
    // The colour is the link's own: a style sheet over the bar resets the
    // labels' palettes.
    return QStringLiteral("<a href=\"%1\" style=\"color:%2\">%3</a>")
        .arg(href, linkColour.name(), text.toHtmlEscaped());
}

void StatusBar::setReadingNotice(const QString& text)
{
    notice = text;
    noticeLabel->setVisible(!notice.isEmpty());
    noticeLabel->setToolTip(notice);
    if (notice.isEmpty())
        return;
    // Keeps runs of spaces, which rich text would otherwise collapse.
    QString html = QStringLiteral("<span style=\"white-space:pre\">%1</span>").arg(notice.toHtmlEscaped());
    // The link appears only if the menu is already set when the notice is composed.
    if (formatMenu)
        html += QLatin1Char(' ') + link(kFormatLink, tr("Reading options"));
    noticeLabel->setText(html);
}

void StatusBar::setFormatMenu(QMenu* menu)
{
    formatMenu = menu;
    updateDisplay();
}

void StatusBar::showFormatMenu()
{
    // The pointer turns null when the menu is deleted elsewhere, so a click on a link still on
    // screen then does nothing.
    if (!formatMenu)
        return;
    // Over the bar, from the format's name.
    const int nameX = infoLabel->contentsRect().left() + infoLabel->fontMetrics().horizontalAdvance(displayPrefix());
    const QPoint topLeft = infoLabel->mapToGlobal(QPoint(nameX, 0));
    // Moves the menu up by its own height: with the label's top at y 900 and a menu 120 high, it
    // opens at 780 and ends at the bar.
    formatMenu->popup(topLeft - QPoint(0, formatMenu->sizeHint().height()));
}

void StatusBar::setWholeFileSearch(const std::optional<WholeFileSearch>& state)
{
    search = state;
    const bool running = search && search->running;
    if (running) {
        // The scanned share is a fraction: 0.437 shows as 43%, and anything above 1 stays at 100%.
        const int percent = std::clamp(int(search->scanned * 100), 0, 100);
        searchLabel->setText(tr("Searching\u2026 %1%").arg(percent).toHtmlEscaped() + QLatin1Char(' ')
                             + link(kCancelLink, tr("Cancel")));
    }
    // A finished search hides this note but stays stored, so displayPrefix still passes it to the
    // match summary.
    searchLabel->setVisible(running);
    updateDisplay();
}

QString StatusBar::displayPrefix() const
{
    return matchSummary(search, filter);
}

// Expects valueText to begin with the format's name, and cuts that many characters to put the link
// in their place.
QString StatusBar::linkedText(const QString& prefix) const
{
    const QString rest = valueText.mid(paged.formatName.size());
    return QStringLiteral("<span style=\"white-space:pre\">%1%2%3</span>")
        .arg(prefix.toHtmlEscaped(), link(kFormatLink, paged.formatName), rest.toHtmlEscaped());
}

void StatusBar::updateDisplay()
{
    const QString prefix = displayPrefix();
    shownText = prefix + valueText;
    // The name is a link only where the summary shows it.
    const bool linked = formatMenu && filter.paged && hasLoadInfo && !paged.formatName.isEmpty()
        && valueText == infoText;
    if (linked) {
        infoLabel->setTextFormat(Qt::RichText);
        infoLabel->setText(linkedText(prefix));
    } else {
        // Plain text shows characters such as "<" in a message as they are, so nothing needs
        // escaping here.
        infoLabel->setTextFormat(Qt::PlainText);
        infoLabel->setText(shownText);
    }
    infoLabel->setToolTip(shownText);
}

// Puts the load's own text back after a text of the controller's. With nothing loaded, the filter
// is switched off first so that the redraw drops its count.
void StatusBar::restoreInfo()
{
    if (hasLoadInfo) {
        setValueText(currentInfoText());
    } else {
        filter.active = false;
        setValueText(QString());
    }
    // While indexing runs the indicator stays.
    if (!indexing)
        progressBar->hide();
}

// Forgets the load but keeps the paged mode, and does not redraw; both callers set an empty value
// text afterwards.
void StatusBar::resetLoadInfo()
{
    indexing = false;
    progressText.clear();
    indexingError.clear();
    infoText.clear();
    lastWarning.clear();
    hasLoadInfo = false;
    filter.active = false;
    paged = PagedSummary();
}

void StatusBar::clear()
{
    setReadingNotice(QString());
    setCellText(QString());
    sortLabel->hide();
    // Must come before the value text is set, or the redraw would still put the search's count in
    // front. The save note is left alone.
    search.reset();
    searchLabel->hide();
    resetLoadInfo();
    setValueText(QString());
    progressBar->hide();
}

// Unlike clear, this leaves a whole-file search and the sort note in place, as they can span a
// reload.
void StatusBar::showLoading()
{
    setReadingNotice(QString());
    setCellText(QString());
    resetLoadInfo();
    setValueText(QString());
    progressBar->show();
}

void StatusBar::hideLoading()
{
    progressBar->hide();
}

void StatusBar::setSortProgress(int percent)
{
    // Kept so that updateTheme can compose the note again.
    sortPercent = percent;
    const QString note = percent < 0 ? tr("Sorting...") : tr("Sorting\u2026 %1%").arg(percent);
    sortLabel->setText(note.toHtmlEscaped() + QLatin1Char(' ') + link(kCancelLink, tr("Cancel")));
}

void StatusBar::setSaveNote(const std::optional<SaveNote>& note)
{
    saveNote = note;
    saveLabel->setVisible(note.has_value());
    if (!note)
        return;
    const QLocale locale;
    QString html;
    switch (note->phase) {
    case SaveNote::Phase::Running: {
        // With 430 of 1000 rows this gives 43%, capped at 100 if more rows are written than the
        // total. An absent or zero total shows the row count instead, which also avoids dividing
        // by zero.
        const QString done = note->total && *note->total > 0
            ? tr("Saving\u2026 %1%").arg(std::min<long long>(100, note->rows * 100 / *note->total))
            : tr("Saving\u2026 %1 rows").arg(locale.toString(note->rows));
        html = done.toHtmlEscaped() + QLatin1Char(' ') + link(kCancelLink, tr("Cancel"));
        break;
    }
    case SaveNote::Phase::Saved:
        // Escaped after the file name is filled in, so that the name is covered too.
        html = (note->rows == 1 ? tr("Saved 1 row to %1").arg(note->file)
                                : tr("Saved %1 rows to %2").arg(locale.toString(note->rows), note->file))
                   .toHtmlEscaped();
        break;
    case SaveNote::Phase::Failed:
        html = tr("Not saved: %1").arg(note->error).toHtmlEscaped() + QLatin1Char(' ')
            + link(kDismissLink, tr("Dismiss"));
        break;
    }
    saveLabel->setText(html);
    saveLabel->setToolTip(note->phase == SaveNote::Phase::Failed ? note->error : QString());
}

void StatusBar::setSorting(bool sorting)
{
    // A new sort starts without a percentage, so the last one's figure is not shown again.
    if (sorting)
        setSortProgress(-1);
    sortLabel->setVisible(sorting);
}

void StatusBar::updateTheme(bool dark, double dpr)
{
    // The bar's colours come from the controller's style sheet; the links
    // carry theirs in their text, which is composed again.
    linkColour = ViewerTheme::linkColour(dark);
    // Each setter gets its own stored state back, so only the link colour in the texts changes.
    // linkColour has to be set before these calls.
    setSortProgress(sortPercent);
    setSaveNote(saveNote);
    setReadingNotice(notice);
    setWholeFileSearch(search);
    scale = dpr;
    // At a scale of 1.5 the bar is 39 high and the progress bar at most 120 by 18.
    setFixedHeight(qRound(kBarHeight * scale));
    progressBar->setMaximumSize(qRound(kProgressWidth * scale), qRound(kProgressHeight * scale));
    boxLayout->setContentsMargins(qRound(12 * scale), 0, qRound(12 * scale), 0);
}

} // namespace bso::ui

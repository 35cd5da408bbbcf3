/*
 * Collects a path, a format and two options, and hands them over as a Choice; it writes no file
 * itself. The table from formats drives the rest: the combo box is filled from it in order, so the
 * box's index is also the index into formats_. Choosing a format sets the note, enables the
 * options that apply and adapts the path's extension. choice() reads the widgets when called, so
 * the caller must ask while the dialog still exists.
 */
#include "ui/SaveViewDialog.h"

#include "export/ExportFormat.h"
#include "export/RowWriter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace bso::ui {

namespace {

// The dialog's least width, so that a path and a note read on one line.
constexpr int kLeastWidth = 520;

} // namespace

// Each entry is a Format in field order, the last two flags being header and lineEnds: CSV has
// both, TSV and XLSX the header alone, JSON Lines and Markdown neither. The limits come from the
// export code's constants, so the notes follow them, with digits grouped as the locale does.
QList<SaveViewDialog::Format> SaveViewDialog::formats()
{
    using exporting::ExportFormat;
    const QLocale locale;
    const auto name = [](ExportFormat format) { return QString::fromLatin1(exporting::formatName(format)); };
    return {
        {name(ExportFormat::Csv), tr("CSV"), tr("UTF-8, fields quoted only where needed (RFC 4180)."),
         QStringLiteral("csv"), true, true},
        {name(ExportFormat::Tsv), tr("TSV"),
         tr("Tabs, line breaks and backslashes in cells are written \\t, \\n and \\\\, as most TSV "
            "readers expect."),
         QStringLiteral("tsv"), true, false},
        {name(ExportFormat::JsonLines), tr("JSON Lines"),
         tr("One object per row: numbers as numbers, NULL as null, a BLOB as its placeholder text."),
         QStringLiteral("jsonl"), false, false},
        {name(ExportFormat::Markdown), tr("Markdown"),
         tr("A table of at most %1 rows.").arg(locale.toString(qlonglong(exporting::kMarkdownMostRows))),
         QStringLiteral("md"), false, false},
        {name(ExportFormat::Xlsx), tr("Excel workbook (XLSX)"),
         tr("Numbers as numbers; at most %1 rows, and %2 characters in a cell.")
             .arg(locale.toString(qlonglong(exporting::kXlsxMostRows)),
                  locale.toString(qlonglong(exporting::kXlsxMostCellCharacters))),
         QStringLiteral("xlsx"), true, false},
    };
}

SaveViewDialog::SaveViewDialog(QWidget* parent, const QString& path, const QString& summary)
    : QDialog(parent)
    , formats_(formats())
{
    setWindowTitle(tr("Save View As"));
    setMinimumWidth(kLeastWidth);
    auto* layout = new QVBoxLayout(this);
    auto* what = new QLabel(summary, this);
    what->setWordWrap(true);
    layout->addWidget(what);

    auto* form = new QFormLayout;
    path_ = new QLineEdit(path, this);
    auto* browse = new QPushButton(tr("Browse\u2026"), this);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(path_, 1);
    fileRow->addWidget(browse);
    form->addRow(tr("File:"), fileRow);
    format_ = new QComboBox(this);
    // The short name travels as the item's data, so choice() returns it whatever language the
    // label is in.
    for (const Format& format : formats_)
        format_->addItem(format.label, format.name);
    form->addRow(tr("Format:"), format_);
    note_ = new QLabel(this);
    note_->setWordWrap(true);
    form->addRow(QString(), note_);
    header_ = new QCheckBox(tr("First line holds the column names"), this);
    header_->setChecked(true);
    form->addRow(QString(), header_);
    lineEnds_ = new QComboBox(this);
    // choice() takes index 1 for CR LF, so these two must keep their order.
    lineEnds_->addItem(tr("LF (Linux, macOS, most tools)"));
    lineEnds_->addItem(tr("CR LF (Windows, Excel)"));
    form->addRow(tr("Line ends:"), lineEnds_);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, &SaveViewDialog::browse);
    connect(format_, &QComboBox::currentIndexChanged, this, &SaveViewDialog::formatChosen);
    connect(path_, &QLineEdit::textChanged, this, [buttons](const QString& text) {
        buttons->button(QDialogButtonBox::Save)->setEnabled(!text.trimmed().isEmpty());
    });
    // The signal was connected after the items were added, so the first format's note and options
    // are set by hand.
    formatChosen(0);
}

// Disabling an option keeps its setting: a header box unticked for CSV is still unticked on coming
// back from Markdown.
void SaveViewDialog::formatChosen(int index)
{
    // A combo box reports -1 when nothing is selected.
    if (index < 0 || index >= formats_.size())
        return;
    const Format& format = formats_[index];
    note_->setText(format.note);
    header_->setEnabled(format.header);
    lineEnds_->setEnabled(format.lineEnds);
    // The file's extension follows the format when it is one of theirs.
    const QString path = path_->text();
    const QString suffix = QFileInfo(path).suffix();
    // Only an extension from the table is replaced, whatever its case: choosing TSV turns view.CSV
    // into view.tsv, while view.data stays. The dot is kept, as the suffix does not include it.
    // The loop stops at the first match because the path has then been rewritten.
    for (const Format& other : formats_) {
        if (!suffix.isEmpty() && suffix.compare(other.extension, Qt::CaseInsensitive) == 0) {
            path_->setText(path.left(path.size() - suffix.size()) + format.extension);
            break;
        }
    }
}

void SaveViewDialog::browse()
{
    // The box is filled and cannot be edited, so the index is valid. For CSV the filter reads CSV
    // (*.csv).
    const Format& format = formats_[format_->currentIndex()];
    const QString filter = tr("%1 (*.%2)").arg(format.label, format.extension);
    const QString chosen = QFileDialog::getSaveFileName(this, tr("Save View As"), path_->text(), filter);
    // An empty name means the file dialog was cancelled, and the path in the field stays. A chosen
    // file does not change the format.
    if (!chosen.isEmpty())
        path_->setText(chosen);
}

SaveViewDialog::Choice SaveViewDialog::choice() const
{
    Choice choice;
    choice.path = path_->text().trimmed();
    choice.format = format_->currentData().toString();
    // Where the format leaves no choice, the header counts as wanted, even if the box was unticked
    // earlier for another format.
    choice.header = header_->isEnabled() ? header_->isChecked() : true;
    // The line ends box keeps its index while disabled, so the index alone would carry CR LF over
    // to a format without that choice.
    choice.crlf = lineEnds_->isEnabled() && lineEnds_->currentIndex() == 1;
    return choice;
}

} // namespace bso::ui

/*
 * Asks for a row or page number in a small popup, emits it as a signal and hides. ask() prepares
 * the popup for one use, and Enter leads to accept(), which parses the text. The totals only feed
 * the placeholder: a larger number is emitted too, so the receiver has to deal with it.
 */
#include "ui/GoToPopup.h"

#include "ui/TextFormat.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>

#include <limits>

namespace bso::ui {

namespace {

constexpr int kEditWidth = 150;

} // namespace

GoToPopup::GoToPopup(QWidget* parent)
    : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("goToPopup"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QHBoxLayout(this);
    targetBox = new QComboBox(this);
    targetBox->setObjectName(QStringLiteral("goToTarget"));
    targetBox->addItem(tr("Row"));
    targetBox->addItem(tr("Page"));
    numberEdit = new QLineEdit(this);
    numberEdit->setObjectName(QStringLiteral("goToEdit"));
    layout->addWidget(targetBox);
    layout->addWidget(numberEdit);
    connect(targetBox, &QComboBox::currentIndexChanged, this, [this] { updatePlaceholder(); });
    connect(numberEdit, &QLineEdit::returnPressed, this, &GoToPopup::accept);
    updateTheme(false, 1.0);
}

void GoToPopup::ask(Target target, std::optional<int64_t> rows, std::optional<int64_t> pages, const QPoint& bottomLeft,
                    bool ofView)
{
    targetBox->setItemText(0, ofView ? tr("Row of view") : tr("Row"));
    targetBox->setItemData(0, ofView ? tr("The row's place in the view as shown (the matches, in the current order), "
                                          "not its number in the file")
                                     : QString(),
                           Qt::ToolTipRole);
    rowTotal = rows;
    pageTotal = pages;
    targetBox->setCurrentIndex(target == Target::Row ? 0 : 1);
    numberEdit->clear();
    // Called directly because setCurrentIndex() emits nothing when the index stays the same, while
    // the totals may be new.
    updatePlaceholder();
    adjustSize();
    // Needs the height adjustSize() has just set: for a point at y 500 and a height of 40, the top
    // goes to 460.
    move(bottomLeft - QPoint(0, height()));
    show();
    numberEdit->setFocus();
}

void GoToPopup::updateTheme(bool dark, double dpr)
{
    numberEdit->setFixedWidth(qRound(kEditWidth * dpr));
    setStyleSheet(dark ? QStringLiteral("QFrame#goToPopup { background: #2B2B2B; color: #EEEEEE; }")
                       : QStringLiteral("QFrame#goToPopup { background: #FFFFFF; color: #212121; }"));
}

void GoToPopup::updatePlaceholder()
{
    const bool row = targetBox->currentIndex() == 0;
    const std::optional<int64_t> total = row ? rowTotal : pageTotal;
    if (total && *total > 0)
        numberEdit->setPlaceholderText(fillFormat(QStringLiteral("1 - %L1"), {qlonglong(*total)}));
    else
        numberEdit->setPlaceholderText(row ? tr("Row number") : tr("Page number"));
}

std::optional<int64_t> GoToPopup::parseNumber(const QString& text)
{
    const QString trimmed = text.trimmed();
    int64_t value = 0;
    bool digits = false;
    for (const QChar c : trimmed) {
        if (c.isDigit() && c.unicode() < 128) {
            // Tests before multiplying, so the value cannot overflow: after 922337203685477580 a 7
            // still fits (the largest int64_t), an 8 is refused.
            if (value > (std::numeric_limits<int64_t>::max() - (c.unicode() - '0')) / 10)
                return std::nullopt;
            value = value * 10 + (c.unicode() - '0');
            // Separators count only after a first digit and are then skipped: "1,234" gives 1234,
            // ",5" is refused, and "1.5" reads as 15.
            digits = true;
        } else if (!(c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('.')
                     || c == QLatin1Char('\'') || c == QLatin1Char('_') || c == QChar(0x00A0))
                   || !digits) {
            return std::nullopt;
        }
    }
    if (!digits)
        return std::nullopt;
    return value;
}

void GoToPopup::accept()
{
    const std::optional<int64_t> number = parseNumber(numberEdit->text());
    // Zero parses but is no valid place, as counting starts at 1. The popup stays open with the
    // text selected for retyping.
    if (!number || *number < 1) {
        numberEdit->selectAll();
        return;
    }
    hide();
    if (targetBox->currentIndex() == 0)
        emit rowRequested(*number);
    else
        emit pageRequested(*number);
}

} // namespace bso::ui

/*
 * Tests how a typed row or page number is read and reported. One test feeds strings straight to
 * the parser. The other drives a single popup through two questions, a page with a known total and
 * then a row without one, and watches signals and visibility to see which input is accepted.
 */
#include "ui/GoToPopup.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace bso::ui;

TEST(GoToPopup, ReadsTheNumbersUsersType)
{
    // Grouping marks are dropped, so "1.234" is 1234 and not a decimal. One past INT64_MAX gives
    // no number instead of wrapping round.
    const struct {
        const char* text;
        std::optional<int64_t> number;
    } cases[] = {
        {"42", 42},
        {" 1,234,567 ", 1234567},
        {"1.234", 1234},
        {"1 234'567_8", 12345678},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {",12", std::nullopt},
        {"12a", std::nullopt},
        {"-5", std::nullopt},
        {"\xd9\xa3", std::nullopt}, // an Arabic-Indic digit
    };
    for (const auto& c : cases)
        EXPECT_EQ(GoToPopup::parseNumber(QString::fromUtf8(c.text)), c.number) << c.text;
}

TEST(GoToPopup, ReportsARowOrAPageAndStaysOpenForWhatItCannotRead)
{
    QWidget window;
    window.show();
    auto* popup = new GoToPopup(&window);
    auto* target = popup->findChild<QComboBox*>("goToTarget");
    auto* edit = popup->findChild<QLineEdit*>("goToEdit");
    ASSERT_TRUE(target && edit);
    QSignalSpy rows(popup, &GoToPopup::rowRequested);
    QSignalSpy pages(popup, &GoToPopup::pageRequested);

    popup->ask(GoToPopup::Target::Page, 12345, 25, QPoint(100, 300));
    EXPECT_EQ(target->currentIndex(), 1);
    EXPECT_EQ(edit->placeholderText(), "1 - 25");
    // 0 is below the "1 - 25" range, so the popup stays open. The single page signal counted later
    // shows that 0 was not reported.
    edit->setText("0");
    emit edit->returnPressed();
    EXPECT_TRUE(popup->isVisible());
    edit->setText("7");
    emit edit->returnPressed();
    EXPECT_FALSE(popup->isVisible());
    ASSERT_EQ(pages.count(), 1);
    EXPECT_EQ(pages.at(0).at(0).toLongLong(), 7);

    // Asking again must clear the old "7".
    popup->ask(GoToPopup::Target::Row, std::nullopt, std::nullopt, QPoint(100, 300));
    EXPECT_EQ(edit->placeholderText(), "Row number");
    EXPECT_TRUE(edit->text().isEmpty());
    edit->setText("1,000");
    emit edit->returnPressed();
    ASSERT_EQ(rows.count(), 1);
    EXPECT_EQ(rows.at(0).at(0).toLongLong(), 1000);
}

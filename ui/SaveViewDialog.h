// The dialog of "Save view as…": the file, the form it is saved in (each
// with a line that says what it keeps and what it cannot hold), a line of
// column names, and CSV's line ends.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace bso::ui {

class SaveViewDialog : public QDialog {
    Q_OBJECT
public:
    struct Format {
        // The short name the caller knows it by ("csv").
        QString name;
        QString label;
        // What the format keeps, and its limits.
        QString note;
        QString extension;
        // Whether the header and line-end choices apply.
        bool header = true;
        bool lineEnds = false;
    };
    struct Choice {
        QString path;
        QString format;
        bool header = true;
        bool crlf = false;
    };

    // The formats offered, in this order.
    static QList<Format> formats();

    // `path` is the file suggested, in the first format's extension.
    SaveViewDialog(QWidget* parent, const QString& path, const QString& summary);

    Choice choice() const;

private:
    void formatChosen(int index);
    void browse();

    QList<Format> formats_;
    QLineEdit* path_ = nullptr;
    QComboBox* format_ = nullptr;
    QLabel* note_ = nullptr;
    QCheckBox* header_ = nullptr;
    QComboBox* lineEnds_ = nullptr;
};

} // namespace bso::ui

// The host's "Text" viewer: the first MiB of a file as read-only text.
#pragma once

#include <QPlainTextEdit>

class TextViewerWindow : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextViewerWindow(const QString& path, QWidget* parent = nullptr);

    static constexpr qint64 kMaxBytes = 1024 * 1024;
};

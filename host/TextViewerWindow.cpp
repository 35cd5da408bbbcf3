/*
 * Opens as a window of its own, reads at most kMaxBytes of the file once, in the constructor, and
 * shows either the text or the reason the file could not be opened.
 */
#include "host/TextViewerWindow.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QStringDecoder>

TextViewerWindow::TextViewerWindow(const QString& path, QWidget* parent)
    : QPlainTextEdit(parent)
{
    // Closing deletes the object, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::Window);
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setWindowTitle(tr("%1 - Text").arg(QFileInfo(path).fileName()));
    resize(900, 600);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setPlainText(tr("Cannot open %1: %2").arg(path, file.errorString()));
        return;
    }
    const QByteArray bytes = file.read(kMaxBytes);
    // Invalid UTF-8 shows as replacement characters; a cut through the last
    // character at the 1 MiB mark does too.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    // A file of exactly 1048576 bytes is shown whole, without the notice.
    if (file.size() > kMaxBytes)
        text += tr("\n\n[Showing the first MiB of %1 bytes]").arg(file.size());
    setPlainText(text);
}

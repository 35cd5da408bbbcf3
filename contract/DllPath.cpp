#include "contract/DllPath.h"

#include "platform/ModulePath.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace vantor {

QString getDLLPath()
{
    // The module that holds this very function is the plugin itself.
    int error = 0;
    const std::string file = bso::platform::moduleFileOf(reinterpret_cast<const void*>(&getDLLPath), error);
    if (file.empty()) {
        qDebug() << "getDLLPath" << error;
        return QString();
    }
    return QFileInfo(QString::fromStdString(file)).absoluteDir().absolutePath();
}

} // namespace vantor

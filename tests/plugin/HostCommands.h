// What a viewer told its host, read back from a spy on its sigCommand.
#pragma once

#include "contract/HostProtocol.h"

#include <QSignalSpy>
#include <QString>

#include <utility>

// The newest value of one of the file's facts the viewer sent.
inline QString fact(const QSignalSpy& commands, const QString& name)
{
    for (qsizetype i = commands.size() - 1; i >= 0; --i) {
        if (commands.at(i).at(0).toInt() != vantor::code(vantor::HostCommand::FileFacts))
            continue;
        for (const auto& [key, value] : commands.at(i).at(1).value<QList<std::pair<QString, QString>>>()) {
            if (key == name)
                return value;
        }
    }
    return QString();
}

// How many loads the viewer reported as done.
inline int loadsReported(const QSignalSpy& commands)
{
    int loads = 0;
    for (const QList<QVariant>& command : commands) {
        if (command.at(0).toInt() == vantor::code(vantor::HostCommand::LoadState)
            && command.at(1).toInt() == vantor::code(vantor::LoadState::Loaded))
            ++loads;
    }
    return loads;
}

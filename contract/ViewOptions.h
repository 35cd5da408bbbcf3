// The host's record of what a viewer is to show: the file, the theme, the
// device pixel ratio and named properties such as size limits.
#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

class ViewOptions {
public:
    QString path() const { return path_; }
    void setPath(const QString& path) { path_ = path; }

    // 0 light, 1 dark, any other value: follow the system.
    int theme() const { return theme_; }
    void setTheme(int theme) { theme_ = theme; }

    double dpr() const { return dpr_; }
    void setDpr(double dpr) { dpr_ = dpr; }

    QVariant property(const QString& name, const QVariant& fallback = QVariant()) const
    {
        return properties_.value(name, fallback);
    }
    void setProperty(const QString& name, const QVariant& value) { properties_.insert(name, value); }

private:
    QString path_;
    int theme_ = 0;
    double dpr_ = 1.0;
    QHash<QString, QVariant> properties_;
};

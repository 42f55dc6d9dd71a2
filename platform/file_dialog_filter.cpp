/*
 * Splits the filter text at '|' and reads the parts two by two, description then patterns, to
 * build one entry for each pair; the suffix helper works on its own.
 */
#include "platform/file_dialog_filter.h"

#include <QStringList>

namespace platform {

QString ToQtFileDialogFilter(std::string_view filter) {
    const QStringList parts = QString::fromUtf8(filter.data(), static_cast<qsizetype>(filter.size())).split('|');
    QStringList entries;
    // A last part without a partner is left out, so a text that ends in a single '|' or in none
    // works too.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        const QString patternText = parts[i + 1].trimmed();
        if (description.isEmpty() && patternText.isEmpty()) break;  // the closing "||"
        QStringList patterns;
        for (QString p : patternText.split(';', Qt::SkipEmptyParts)) {
            p = p.trimmed();
            if (p == QLatin1String("*.*")) p = QStringLiteral("*");
            if (!p.isEmpty()) patterns << p;
        }
        if (patterns.isEmpty()) patterns << QStringLiteral("*");
        // Only a parenthesis that closes the description is cut: "Data (*.csv)" with "*.csv;*.txt"
        // becomes "Data (*.csv *.txt)".
        const qsizetype open = description.lastIndexOf('(');
        if (open >= 0 && description.endsWith(')')) description = description.left(open).trimmed();
        entries << (description.isEmpty() ? patterns.join(' ')
                                          : description + QStringLiteral(" (") + patterns.join(' ') + ')');
    }
    return entries.join(QStringLiteral(";;"));
}

QString DefaultSuffix(std::string_view defaultExtension) {
    QString s = QString::fromUtf8(defaultExtension.data(), static_cast<qsizetype>(defaultExtension.size())).trimmed();
    while (s.startsWith('*') || s.startsWith('.')) s.remove(0, 1);
    // "*.*" loses all its characters here and gives no suffix.
    return s;
}

}  // namespace platform

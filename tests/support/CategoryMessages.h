/*
 * Collects Qt log messages of one category through a process-wide message handler; messages of
 * other categories are dropped, not passed on.
 */
#pragma once

#include <QLatin1String>
#include <QStringList>
#include <QtGlobal>

namespace lumora::test {

// The lines the program writes to standard error in one logging category while this lives.
class CategoryMessages {
public:
    explicit CategoryMessages(const char* category) {
        category_ = category;
        lines_.clear();
        previous_ = qInstallMessageHandler(&CategoryMessages::collect);
    }
    ~CategoryMessages() { qInstallMessageHandler(previous_); }
    CategoryMessages(const CategoryMessages&) = delete;
    CategoryMessages& operator=(const CategoryMessages&) = delete;
    QStringList lines() const { return lines_; }

private:
    static void collect(QtMsgType, const QMessageLogContext& context, const QString& message) {
        if (QLatin1String(context.category) == QLatin1String(category_)) lines_ << message;
    }
    // Static because Qt's handler is a plain function without an object. So only one instance may
    // live at a time: a second would clear the first one's lines.
    static inline const char* category_ = "";
    static inline QStringList lines_;
    QtMessageHandler previous_;
};

}  // namespace lumora::test

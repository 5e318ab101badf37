#pragma once

#include <QString>

// The program's own texts as the tests expect them, in one place: kept apart from the program's,
// so that a wrong text in the program still fails a test.
namespace texts {
inline const QString kCaption = QStringLiteral("Brenvik V1.0  By Tamsel");
inline const QString kPendingLabel = QStringLiteral("待办事项");
inline const QString kCompletedLabel = QStringLiteral("已完成事项");
inline const QString kAdd = QStringLiteral("添加");
inline const QString kComplete = QStringLiteral("设置为完成事项");
inline const QString kReopen = QStringLiteral("设置为待办事项");
inline const QString kDelete = QStringLiteral("删除该事项");
}  // namespace texts

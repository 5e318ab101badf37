#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <utility>

// An icon drawn in several sizes, each a PNG file (a resource, usually). A size is decoded when
// it is asked for and not kept: the window system takes its own copy once, and the program holds
// nothing of the pictures afterwards.
QIcon StoredIcon(QList<std::pair<int, QString>> pngBySize);

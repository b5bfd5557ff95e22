#pragma once

#include <QList>
#include <QString>

namespace lumora {

// One document the closer saved at a shutdown, as its result file Tarnix.ini records it.
struct SavedDocument {
    QString date;
    QString time;
    QString title;
    QString file;
};

// The saved documents of the closer's result file, in the order they were saved: the entries 1
// to [Tarnix] Count that have a [SaveAppFileName]. The file is read once, and only the entries
// present in it are visited, however large Count claims to be. A missing file gives none.
QList<SavedDocument> readSavedDocuments(const QString& tarnixFile);

}  // namespace lumora

/*
 * Derives a download's file name from its address.
 */
#include "domain/common/entities/download_file_entity.h"

#include <QUrl>

// href is declared before fileName, so it is already filled when this->href is read; the bare
// parameter has been moved from by then. "/files/a%20b.pdf" gives "a b.pdf", and an address ending
// in a slash gives an empty name.
DownloadFileEntity::DownloadFileEntity(QString href)
    : href(std::move(href)), fileName(QUrl(this->href).fileName(QUrl::FullyDecoded)) {}

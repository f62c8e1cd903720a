#pragma once

#include <QByteArrayView>
#include <QString>

// Text in the 8-bit code page a Windows program saved it in: Windows-1251
// (Russian) and Windows-1252 (Western) by their tables, any other as Latin-1.
QString FromCodePage(QByteArrayView bytes, int codePage);

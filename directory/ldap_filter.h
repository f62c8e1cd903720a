#pragma once

#include <QByteArray>
#include <QStringList>

// A value inside a search filter, with the filter's own characters escaped.
QByteArray EscapeFilterValue(const QByteArray& value);

// "(|(attribute=v1)(attribute=v2)…)", each value escaped.
QByteArray AnyOfFilter(const QByteArray& attribute, const QStringList& values);

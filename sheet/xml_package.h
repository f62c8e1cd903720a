#pragma once

#include "sheet/zip_guard.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <orcus/sax_parser.hpp>
#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What the readers of zipped XML workbooks (.xlsx, .ods) share: the
// package's parts, checked as they are inflated, and a SAX handler's way
// with attributes.

// Cell text from XML bytes; raises WorkbookDefect for bytes that are not UTF-8.
QString Utf8Text(std::string_view bytes);

// A line break written in XML text as CR LF, or a lone CR, is a LF, as an
// XML parser must give it.
std::string WithXmlLineEnds(std::string text);

// Attributes reach the handler before the element they belong to. Their
// texts are kept in slots reused from element to element: a sheet has
// millions of attributes, and a fresh string for each costs more than the
// parsing itself.
class AttributeCollector : public orcus::sax_handler {
public:
    void attribute(const orcus::sax::parser_attribute& attribute) {
        if (count_ == slots_.size()) {
            slots_.emplace_back();
        }
        slots_[count_].first.assign(attribute.name);
        slots_[count_].second.assign(attribute.value);
        ++count_;
    }

protected:
    // Valid until the next element.
    std::optional<std::string_view> take(std::string_view name) const {
        for (std::size_t i = 0; i < count_; ++i) {
            if (slots_[i].first == name) {
                return slots_[i].second;
            }
        }
        return std::nullopt;
    }
    void forget() { count_ = 0; }

private:
    std::vector<std::pair<std::string, std::string>> slots_;
    std::size_t count_ = 0;
};

// Runs `read`, the reading of a zipped workbook, with every failure of
// the libraries beneath it told as a damaged file (or a lack of memory).
void ReadZippedWorkbook(const std::function<void()>& read);

// Parses a part (as Package gives it: ending in a NUL that the parser may
// look at but must not count: told the NUL is text, it reads past the end).
template <typename Handler>
void ParseXmlPart(const std::vector<unsigned char>& xml, Handler& handler) {
    orcus::sax_parser<Handler> parser(reinterpret_cast<const char*>(xml.data()), xml.size() - 1,
                                      handler);
    parser.parse();
}

// The parts of a zip package, each checked against the archive's directory
// as it is inflated, in UTF-8, and found by name without regard to letter case.
class Package {
public:
    Package(const QString& path, ZipDirectory directory);
    // A package held in memory, as a decrypted workbook is.
    Package(const QByteArray& bytes, ZipDirectory directory);

    std::optional<std::vector<unsigned char>> part(const std::string& wanted) const;
    // Raises WorkbookDefect naming the part when there is none.
    std::vector<unsigned char> requiredPart(const std::string& name) const;
    template <typename Handler>
    void parseOptional(const std::string& name, Handler& handler) const {
        if (const auto bytes = part(name)) {
            ParseXmlPart(*bytes, handler);
        }
    }
    bool has(const std::string& name) const { return memberNamed(name).has_value(); }

private:
    std::optional<std::string> memberNamed(const std::string& wanted) const;

    QByteArray bytes_; // what a package in memory reads from
    std::unique_ptr<orcus::zip_archive_stream> stream_;
    std::unique_ptr<orcus::zip_archive> archive_;
    ZipDirectory directory_;
};

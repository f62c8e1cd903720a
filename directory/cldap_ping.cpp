/*
 * Performs an LDAP ping over UDP. NetlogonPingRequest encodes the BER search request by hand.
 * exchange resolves the host, sends the request as one datagram and polls for replies until the
 * timeout. NetlogonValueOf walks each reply with BerReader and takes the Netlogon value from a
 * search result entry that carries the same message ID. PingController draws the ID, ties these
 * steps together and hands the value to ParseNetlogonAnswer.
 */
#include "directory/cldap_ping.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <memory>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// NETLOGON_NT_VERSION_5 | NETLOGON_NT_VERSION_5EX: the extended answer,
// which names the sites.
constexpr char NtVersion[] = {'\x06', '\0', '\0', '\0'};

// A BER element of definite length.
QByteArray element(quint8 tag, const QByteArray& content) {
    // Lengths below 128 take one byte. Longer ones take 0x80 plus the count of big-endian length
    // bytes: 300 bytes of content give 0x82 0x01 0x2C.
    QByteArray out(1, char(tag));
    const qsizetype length = content.size();
    if (length < 0x80) {
        out += char(length);
    } else {
        QByteArray digits;
        for (qsizetype rest = length; rest > 0; rest >>= 8) {
            digits.prepend(char(rest & 0xFF));
        }
        out += char(0x80 | digits.size());
        out += digits;
    }
    return out + content;
}

QByteArray octets(const QByteArray& value) {
    return element(0x04, value);
}

QByteArray integer(int value) {
    QByteArray digits;
    // The do/while gives zero one byte. A leading byte with its top bit set would read as
    // negative, so a zero byte is put in front: 200 encodes as 02 02 00 C8.
    do {
        digits.prepend(char(value & 0xFF));
        value >>= 8;
    } while (value > 0);
    if ((quint8(digits[0]) & 0x80) != 0) {
        digits.prepend('\0');
    }
    return element(0x02, digits);
}

QByteArray equality(const QByteArray& attribute, const QByteArray& value) {
    // The attribute and the value go in as two octet strings inside one context-tagged element.
    return element(0xA3, octets(attribute) + octets(value));
}

// Reads BER elements of a datagram, every length checked against the data.
class BerReader {
public:
    explicit BerReader(QByteArrayView data) : data_(data) {}

    bool atEnd() const { return at_ >= data_.size(); }

    // The next element's tag and content; false when it leaves the data.
    bool next(quint8& tag, QByteArrayView& content) {
        // An element needs at least a tag byte and a length byte.
        if (at_ + 2 > data_.size()) {
            return false;
        }
        tag = quint8(data_[at_]);
        qsizetype length = quint8(data_[at_ + 1]);
        qsizetype at = at_ + 2;
        if ((length & 0x80) != 0) {
            const int digits = int(length & 0x7F);
            // A long form with zero length bytes, or more than four, is refused.
            if (digits == 0 || digits > 4 || at + digits > data_.size()) {
                return false;
            }
            length = 0;
            for (int i = 0; i < digits; ++i) {
                length = length << 8 | quint8(data_[at++]);
            }
        }
        // The check subtracts the position from the size rather than adding the length to the
        // position, so a huge claimed length cannot overflow.
        if (length > data_.size() - at) {
            return false;
        }
        content = data_.sliced(at, length);
        // The reader advances only on success; after false it stays where it was.
        at_ = at + length;
        return true;
    }

private:
    QByteArrayView data_;
    qsizetype at_ = 0;
};

int integerOf(QByteArrayView content) {
    int value = 0;
    // At most the first four bytes are read, big-endian and unsigned.
    for (const char byte : content.first(std::min<qsizetype>(content.size(), 4))) {
        value = value << 8 | quint8(byte);
    }
    return value;
}

// The Netlogon value in a search result entry's attribute list.
std::optional<QByteArray> netlogonIn(QByteArrayView attributes) {
    BerReader list(attributes);
    quint8 tag = 0;
    QByteArrayView attribute;
    // Each attribute is its type, then a set of values. A malformed attribute ends the search with
    // none.
    while (list.next(tag, attribute)) {
        BerReader parts(attribute);
        QByteArrayView type;
        QByteArrayView values;
        if (!parts.next(tag, type) || !parts.next(tag, values)) {
            return std::nullopt;
        }
        // Type names are compared without regard to case.
        if (type.toByteArray().compare("netlogon", Qt::CaseInsensitive) != 0) {
            continue;
        }
        BerReader valueList(values);
        QByteArrayView value;
        // Only the first value is taken. An attribute with no values lets the scan go on to the
        // next attribute.
        if (valueList.next(tag, value)) {
            return value.toByteArray();
        }
    }
    return std::nullopt;
}

struct AddressInfoFree {
    void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

struct Socket {
    int fd = -1;
    ~Socket() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// One datagram to the host, and the first answer that bears our message's ID.
std::optional<QByteArray> exchange(const QString& host, quint16 port, const QByteArray& request,
                                   int messageId, std::chrono::milliseconds timeout) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints,
                    &found) != 0) {
        return std::nullopt;
    }
    const std::unique_ptr<addrinfo, AddressInfoFree> addresses(found);
    // Only the first address returned is tried. Connecting the UDP socket fixes the peer, so recv
    // takes only that host's datagrams.
    Socket socket{::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, 0)};
    if (socket.fd < 0 || ::connect(socket.fd, found->ai_addr, found->ai_addrlen) != 0 ||
        ::send(socket.fd, request.constData(), std::size_t(request.size()), 0) < 0) {
        return std::nullopt;
    }
    QElapsedTimer clock;
    clock.start();
    // 65536 bytes holds any UDP datagram, so no reply is cut short.
    QByteArray datagram(65536, '\0');
    // left is recomputed from the clock after each datagram, so stray replies do not lengthen the
    // wait. With 1000 ms and a stray reply at 300 ms, the next poll waits about 700 ms.
    for (qint64 left = timeout.count(); left > 0; left = timeout.count() - clock.elapsed()) {
        pollfd ready{socket.fd, POLLIN, 0};
        // Both a timeout (0) and a poll failure (-1) end the exchange with none.
        if (::poll(&ready, 1, int(left)) <= 0) {
            return std::nullopt;
        }
        const ssize_t received =
            ::recv(socket.fd, datagram.data(), std::size_t(datagram.size()), 0);
        if (received < 0) {
            return std::nullopt; // refused: nothing listens there
        }
        // A datagram that is not our answer is skipped, and the loop polls again.
        if (auto value = NetlogonValueOf(QByteArrayView(datagram).first(received), messageId)) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace

QByteArray NetlogonPingRequest(int messageId, const QString& domain) {
    const QByteArray filter =
        element(0xA0, equality("DnsDomain", domain.toUtf8()) +
                          equality("NtVer", QByteArray(NtVersion, sizeof NtVersion)));
    // The search has an empty base DN, base scope and one requested attribute, Netlogon.
    const QByteArray search =
        element(0x63, octets({}) + element(0x0A, QByteArray(1, '\0')) + // base object, scope base
                          element(0x0A, QByteArray(1, '\0')) +          // never dereference aliases
                          integer(0) + integer(0) +                     // no size or time limit
                          element(0x01, QByteArray(1, '\0')) +          // values, not only types
                          filter + element(0x30, octets("Netlogon")));
    // The message is a sequence of the message ID and the search.
    return element(0x30, integer(messageId) + search);
}

std::optional<QByteArray> NetlogonValueOf(QByteArrayView datagram, int messageId) {
    BerReader messages(datagram);
    quint8 tag = 0;
    QByteArrayView message;
    while (messages.next(tag, message)) {
        BerReader parts(message);
        QByteArrayView id;
        QByteArrayView operation;
        // Messages of another shape or with another ID are skipped. A matching entry that holds no
        // Netlogon value ends the search with none.
        if (tag != 0x30 || !parts.next(tag, id) || tag != 0x02 || integerOf(id) != messageId ||
            !parts.next(tag, operation) || tag != 0x64) { // a search result entry
            continue;
        }
        BerReader entry(operation);
        QByteArrayView name;
        QByteArrayView attributes;
        // The entry holds the object name, then the attribute list; the name is not checked.
        if (entry.next(tag, name) && entry.next(tag, attributes)) {
            return netlogonIn(attributes);
        }
    }
    return std::nullopt;
}

std::optional<NetlogonAnswer> PingController(const QString& host, quint16 port,
                                             const QString& domain,
                                             std::chrono::milliseconds timeout) {
    // A random ID in [1, 0x7FFF) makes it unlikely that a late reply to an earlier ping is taken
    // for this one.
    const int messageId = int(QRandomGenerator::global()->bounded(1, 0x7FFF));
    const std::optional<QByteArray> value =
        exchange(host, port, NetlogonPingRequest(messageId, domain), messageId, timeout);
    return value ? ParseNetlogonAnswer(*value) : std::nullopt;
}

/*
 * Calls write() until every byte is out, resuming after the bytes already written; EINTR retries,
 * while a zero or failed result gives false.
 */
#include "config/descriptor_write.h"

#include <cerrno>
#include <unistd.h>

bool WriteWhole(int descriptor, const QByteArray& bytes) {
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(descriptor, bytes.constData() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        written += n;
    }
    return true;
}

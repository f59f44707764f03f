/*
 * Turns the cache's bytes into a map of records and back. Parsing runs one bounds-checked cursor
 * over the caller's memory, and the first failed read ends the whole parse; writing appends the
 * same fields to a string. The two directions share no layout table, so the field order, the field
 * widths and the escape values for lengths must be changed in both together. The reader also
 * accepts 16-bit strings, which the writer does not produce.
 */
#include "model/SfvDb.h"

#include <utility>

#include "platform/Text.h"

namespace fh {

namespace {

// Keeps offset <= data.size(): each read tests its length before moving, so Remaining() cannot
// wrap. The bytes are borrowed and must outlive the reader.
class CReader {
public:
    explicit CReader(std::span<const std::uint8_t> bytes) : data(bytes) {}

    std::size_t Remaining() const { return data.size() - offset; }

    // Builds the value low byte first, so neither host byte order nor alignment matters. On
    // failure, value and offset stay as they were.
    template <class T>
    bool Read(T& value) {
        if (sizeof(T) > Remaining()) return false;
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) v |= std::uint64_t(data[offset + i]) << (8 * i);
        offset += sizeof(T);
        value = static_cast<T>(v);
        return true;
    }

    // Each escape value of a width announces the next wider field.
    bool ReadCount(std::uint64_t& count) {
        std::uint16_t c16;
        if (!Read(c16)) return false;
        if (c16 != 0xFFFF) return count = c16, true;
        std::uint32_t c32;
        if (!Read(c32)) return false;
        if (c32 != 0xFFFFFFFF) return count = c32, true;
        return Read(count);
    }

    bool ReadString(std::string& text) {
        bool wide = false;
        std::uint8_t l8;
        if (!Read(l8)) return false;
        std::uint64_t length = l8;
        if (l8 == 0xFF) {
            std::uint16_t l16;
            if (!Read(l16)) return false;
            if (l16 == 0xFFFE) {
                // 0xFF 0xFFFE marks a 16-bit string; its own length encoding follows.
                wide = true;
                if (!Read(l8)) return false;
                length = l8;
                if (l8 == 0xFF && !Read(l16)) return false;
            }
            // Both forms meet here with l8 and l16 holding their own length fields. After the wide
            // marker, an l16 of 0xFFFE is a plain length.
            if (l8 == 0xFF) {
                length = l16;
                if (l16 == 0xFFFF) {
                    std::uint32_t l32;
                    if (!Read(l32)) return false;
                    length = l32;
                    if (l32 == 0xFFFFFFFF && !Read(length)) return false;
                }
            }
        }
        if (wide) {
            // Halving the remainder avoids doubling length, which could wrap for a 64-bit value
            // and pass the test.
            if (length > Remaining() / 2) return false;
            text = Utf16LeToUtf8(data.data() + offset, static_cast<std::size_t>(length));
            offset += static_cast<std::size_t>(length) * 2;
        } else {
            if (length > Remaining()) return false;
            text.assign(reinterpret_cast<const char*>(data.data() + offset),
                        static_cast<std::size_t>(length));
            offset += static_cast<std::size_t>(length);
        }
        return true;
    }

    bool ReadBytes(std::uint8_t* out, std::size_t length) {
        if (length > Remaining()) return false;
        for (std::size_t i = 0; i < length; ++i) out[i] = data[offset + i];
        offset += length;
        return true;
    }

private:
    std::span<const std::uint8_t> data;
    std::size_t offset = 0;
};

template <class T>
void Put(std::string& out, T value) {
    const auto v = static_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// A count equal to an escape value must take the next wider form: 65534 is FE FF, but 65535 is FF
// FF followed by FF FF 00 00.
void PutCount(std::string& out, std::uint64_t count) {
    if (count < 0xFFFF) return Put(out, std::uint16_t(count));
    Put(out, std::uint16_t(0xFFFF));
    if (count < 0xFFFFFFFF) return Put(out, std::uint32_t(count));
    Put(out, std::uint32_t(0xFFFFFFFF));
    Put(out, count);
}

void PutString(std::string& out, const std::string& text) {
    const std::uint64_t length = text.size();
    if (length < 0xFF) {
        Put(out, std::uint8_t(length));
    } else {
        Put(out, std::uint8_t(0xFF));
        // The limit is 0xFFFE, not 0xFFFF, because the reader takes 0xFFFE here as the 16-bit
        // marker. A length of 65534 is therefore written as FF, FF FF, FE FF 00 00.
        if (length < 0xFFFE) {
            Put(out, std::uint16_t(length));
        } else {
            Put(out, std::uint16_t(0xFFFF));
            if (length < 0xFFFFFFFF) {
                Put(out, std::uint32_t(length));
            } else {
                Put(out, std::uint32_t(0xFFFFFFFF));
                Put(out, length);
            }
        }
    }
    out += text;
}

}  // namespace

bool ParseSfvDb(std::span<const std::uint8_t> data, CSfvDbRecords& records) {
    CReader reader(data);
    std::uint64_t count;
    if (!reader.ReadCount(count)) return false;
    CSfvDbRecords loaded;
    // Nothing is reserved from count; a count too large for the data fails at the first missing
    // field.
    for (std::uint64_t i = 0; i < count; ++i) {
        std::string key;
        CVDiskCont record;
        std::uint32_t size32;
        std::uint8_t md5[16];
        // The order of these calls is the file layout, and the record's field types set the widths
        // read.
        if (!reader.ReadString(key) || !reader.ReadString(record.name) ||
            !reader.Read(record.modified) || !reader.Read(size32) || !reader.Read(record.crc) ||
            !reader.Read(record.checkState) || !reader.ReadBytes(md5, sizeof md5))
            return false;
        if (record.checkState > kChecked) return false;
        record.size = size32;
        record.md5 = CMd5::Deserialize(md5);
        loaded.insert_or_assign(std::move(key), std::move(record));
    }
    records = std::move(loaded);
    return true;
}

std::string SerializeSfvDb(const CSfvDbRecords& records) {
    std::string out;
    PutCount(out, records.size());
    for (const auto& [key, record] : records) {
        PutString(out, key);
        PutString(out, record.name);
        Put(out, record.modified);
        // A 5 GiB file is stored, and later read back, as 1 GiB.
        Put(out, static_cast<std::uint32_t>(record.size));
        Put(out, record.crc);
        Put(out, record.checkState);
        std::uint8_t md5[16];
        record.md5.Serialize(md5);
        out.append(reinterpret_cast<const char*>(md5), sizeof md5);
    }
    return out;
}

}  // namespace fh

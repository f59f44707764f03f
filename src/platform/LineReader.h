#pragma once
// Reads a text file line by line, the way the model's text formats (SFV files,
// descript.ion) are read: a line ends at LF, a CR just before the LF (or just before the
// end of the file) is dropped, and a last line without a line end still counts. Memory
// stays bounded by the longest line kept, whatever the file holds.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace fh {

// Why a bounded reader stopped short of a file's end.
enum class ETextDamage {
    none,
    tooLarge,  // more bytes than the reader's bound
    notText,   // a NUL byte, which no text holds (nor any file name)
};

class CLineReader {
public:
    // Lines longer than maxLine bytes are cut to maxLine; the rest of such a line is
    // skipped unread into memory.
    explicit CLineReader(std::size_t maxLine);
    // Also bounds the file: one of more than maxBytes bytes, or one that holds a NUL
    // byte, is damaged. Reading ends where that shows (a file over the bound is not read
    // at all) and Damage() says why; the lines given before came from the damaged file.
    CLineReader(std::size_t maxLine, std::uint64_t maxBytes);
    ~CLineReader();
    CLineReader(const CLineReader&) = delete;
    CLineReader& operator=(const CLineReader&) = delete;

    // Opens a regular file; anything else (a folder, a FIFO, a device) is refused, so a
    // hostile entry can neither block the open nor feed us without end. False with the
    // error saved (LastError.h).
    bool Open(const std::string& path);
    // Reads from memory that must outlive the reader (tests and fuzzing).
    void OpenMemory(std::string_view data);

    // The next line without its line end; false after the last line and once the file
    // shows damage. A read error ends the file like its end does. overlong tells whether
    // the line was cut.
    bool ReadLine(std::string_view& line, bool& overlong);
    ETextDamage Damage() const { return damage; }

private:
    bool Refill();
    // Damage in bytes about to be read, for a bounded reader; ends the reading when found.
    bool FindDamage(std::string_view bytes);

    std::size_t maxLine;
    bool bounded = false;
    std::uint64_t maxBytes = 0;
    std::uint64_t bytesSeen = 0;
    ETextDamage damage = ETextDamage::none;
    int fd = -1;
    // Not cleared before reads fill it, and no larger than the file needs: a large block
    // freed at once makes the allocator sort its small free blocks.
    std::unique_ptr<char[]> block;
    std::size_t blockSize = 0;
    std::string_view pending;  // unread bytes of the block (or of the memory)
    bool atEnd = false;
    std::string line;
};

}  // namespace fh

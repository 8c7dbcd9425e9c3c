// A block posted by an outside program (the stop request): the input as the whole object of a
// name of this process in /dev/shm, its first byte the length asked for. What is read never
// passes the asked length, the stored length, the capacity or the object, and the object is
// removed only while it is the one read.
#include "support/FuzzSupport.hpp"

#include "utils/SharedMemory.hpp"

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const int asked = data[0] % 64;
    const std::string block = "km7fuzz-posted-" + std::to_string(::getpid());
    const std::string path = "/dev/shm/" + SharedMemory::MappingNameOf(block);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    SharedMemory reader(block);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(asked) + 8, 0xA5);
    int length = asked;
    platform::PostedObjectInfo who;
    if (!reader.ReadPosted(buffer.data(), length, who)) {
        std::abort();
    }
    const std::size_t object = size - 1;
    if (length < 0 || length > asked || who.size != object ||
        (length > 0 && static_cast<std::size_t>(length) + SharedMemory::HEADER_SIZE > object)) {
        std::abort();
    }
    // Nothing written past the length given back.
    for (std::size_t i = static_cast<std::size_t>(length); i < buffer.size(); ++i) {
        if (buffer[i] != 0xA5) {
            std::abort();
        }
    }
    if (reader.RemovePosted(who)) {
        std::abort();
    }
    return 0;
}

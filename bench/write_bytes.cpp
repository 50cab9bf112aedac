// The real write limit of a file system: writes N bytes to a file from one buffer in 256 KiB
// pieces with write(), which is all a program that already has its bytes must do to put them in a
// file. tilvarex's listing is compared with it for as many bytes.
//
//   write_bytes N OUT

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: write_bytes N OUT\n");
        return 2;
    }
    unsigned long long left = std::strtoull(argv[1], nullptr, 10);
    const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0) {
        std::perror(argv[2]);
        return 1;
    }
    std::vector<char> piece(std::size_t(1) << 18, 'A');
    while (left > 0) {
        const std::size_t want = left < piece.size() ? std::size_t(left) : piece.size();
        const ssize_t wrote = write(out, piece.data(), want);
        if (wrote <= 0) {
            std::perror(argv[2]);
            return 1;
        }
        left -= std::size_t(wrote);
    }
    return close(out) == 0 ? 0 : 1;
}

// SPDX-License-Identifier: MIT
// map_scan: the floor of looking at every byte of a cached file. Maps FILE
// and memchr()s it from end to end for one byte, then prints how many times
// that byte stands in it. With a byte the file does not hold this is one
// memchr over the whole mapping: what a scan costs that does nothing else.
//
//   map_scan FILE [BYTE]     BYTE as a number (0x.. for hex); default 0
#include <sys/mman.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: map_scan FILE [BYTE]\n");
    return 2;
  }
  const int byte = argc == 3 ? static_cast<int>(std::strtol(argv[2], nullptr, 0)) : 0;
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) {
    std::fprintf(stderr, "map_scan: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  const std::size_t size = static_cast<std::size_t>(info.st_size);
  long count = 0;
  if (size > 0) {
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) {
      std::fprintf(stderr, "map_scan: cannot map %s: %s\n", argv[1], std::strerror(errno));
      return 1;
    }
    madvise(map, size, MADV_SEQUENTIAL);
    const char* p = static_cast<const char*>(map);
    const char* end = p + size;
    while (const void* hit = std::memchr(p, byte, static_cast<std::size_t>(end - p))) {
      ++count;
      p = static_cast<const char*>(hit) + 1;
    }
    munmap(map, size);
  }
  std::printf("%ld\n", count);
  close(fd);
  return 0;
}

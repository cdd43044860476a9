// The floor of a split where the file system shares extents: piece NNN of SOURCE, SIZE bytes
// each, made in STEM + "NNN.kVx" by copy_file_range and nothing else.
// Usage: clone-floor SOURCE STEM SIZE
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const long long size = atoll(argv[3]);
  const int source = open(argv[1], O_RDONLY);
  struct stat info;
  if (size <= 0 || source < 0 || fstat(source, &info) != 0) return 1;
  char name[4096];
  for (long long start = 0, number = 1; start < info.st_size; start += size, ++number) {
    snprintf(name, sizeof name, "%s%03lld.kVx", argv[2], number);
    const int piece = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (piece < 0) return 1;
    loff_t from = start;
    for (long long left = info.st_size - start < size ? info.st_size - start : size; left > 0;) {
      const ssize_t moved = copy_file_range(source, &from, piece, NULL, (size_t)left, 0);
      if (moved <= 0) return 1;
      left -= moved;
    }
    close(piece);
  }
  return 0;
}

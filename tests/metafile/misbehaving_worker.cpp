// Stands in for the metafile worker in the tests, misbehaving as its first
// argument says, to show that the program survives a worker gone wrong.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "crash") raise(SIGSEGV);
  if (mode == "abort") std::abort();
  if (mode == "fail") return 1;
  if (mode == "hang") for (;;) pause();
  if (mode == "flood") {
    // Endless output that looks like the start of an SVG.
    static char chunk[65536];
    std::memset(chunk, ' ', sizeof chunk);
    std::fputs("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\">", stdout);
    for (;;) std::fwrite(chunk, 1, sizeof chunk, stdout);
  }
  if (mode == "garbage") {
    std::fputs("this is not svg", stdout);
    return 0;
  }
  if (mode == "ignore-input") {
    // Exits at once without reading what it is sent.
    std::fputs("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>", stdout);
    return 0;
  }
  return 2;
}

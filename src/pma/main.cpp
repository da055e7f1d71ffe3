#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "pma/talvex.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
  return talvex::TALVEX(std::cin, std::cout, arguments);
}

#include <iostream>

#include "pma/talvex.h"

int main() { return talvex::TALVEX(std::cin, std::cout); }

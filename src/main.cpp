// The entry of ltm-export.
#include "ltm/export.hpp"

int main(int argc, char** argv) { return ltm::Main(argc, argv); }

#include "lib/run.hpp"

int main() { return lumavane::shell::run(); }

// The register generator's source, compiled into this test: the register libraries the
// test links do not carry it.
#include "bench/gen/generator.cpp"

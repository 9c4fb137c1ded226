#pragma once
// The library workers' figures: the iTunes import, a folder import with its saves and the
// longest stall of the GUI thread meanwhile, a folder listed for the track table, a large
// M3U read and mapped, and how fast a running listing stops.

// Prints the figures; each part runs in a temporary user folder of its own.
void workerFigures();

// The process's resident memory in megabytes (library_bench.cpp).
double residentMb();

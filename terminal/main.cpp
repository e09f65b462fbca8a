#include "terminal/globals.h"
#include "terminal/terminal_app.h"

int main(int argc, char** argv) { return theApp.Run(argc, argv); }

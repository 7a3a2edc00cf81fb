/*
 * Entry point: hands all of start-up to run, which never returns.
 */
#include "startup.h"

int main() { corvella::app::run(); }

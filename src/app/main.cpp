/*
 * The process entry: hands control to app_main and returns its result.
 */
#include "app/startup.h"

int main() { return vellomar::app::app_main(); }

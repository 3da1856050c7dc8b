/*
 * Program entry: the process exit status is whatever app_main returns.
 */
#include "lib/startup.h"

int main()
{
    return vellomar::lib::app_main();
}

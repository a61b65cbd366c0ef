#include "app/startup.hpp"

int main(int argc, char **argv)
{
    return runScrivlet(argc, argv);
}

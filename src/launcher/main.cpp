#include "persk/persk.hpp"

int main() {
    persk::initialise();
    return 0;
}

// Merivane: the program the user starts.
#include "launcher/launch.hpp"

int main(int argc, char** argv) {
    return launcher::launch(argc, argv, launcher::program_steps());
}

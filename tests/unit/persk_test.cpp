#include <gtest/gtest.h>

#include "persk/persk.hpp"

TEST(persk, repetition_choices_line_up) {
    ASSERT_EQ(persk::slist.size(), 91u);
    ASSERT_EQ(persk::tlist.size(), 91u);
}

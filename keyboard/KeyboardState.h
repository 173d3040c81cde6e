#pragma once

// Which of the three key layouts is on show (or to be built).
enum class KeyboardState { letters, numeric, symbols };

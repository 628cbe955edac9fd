// The settings controller program.
#pragma once
void ControllerMain();

// The car's side of the game's rules: what touching each type of obstacle
// does to the score, the lives and the car's states. Runs inside the physics
// step, so it only sets flags, pictures and figures; bodies are left alone.
#pragma once

class Obstacle;
class Player;

namespace ObstacleEffects {

void onCarTouch(Player& car, Obstacle& obstacle);
void onCarTouchEnd(Player& car, Obstacle& obstacle);

}  // namespace ObstacleEffects

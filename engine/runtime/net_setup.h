#pragma once
namespace engine {
class World;
// Offers an HttpClient to the world's components, polled once a frame before routines
// resume (so a routine waiting for a request sees it done in the same frame), and counted
// as busy work while requests are in flight.
void SetUpNetworking(World& world);
}  // namespace engine

/* The start benchmark's floor: the smallest SDL program that shows a frame, one window with a
   software renderer cleared and presented, then the line the benchmark waits for, and the end. C and SDL alone,
   so that it loads what any SDL program loads and no more. */
#include <SDL2/SDL.h>
#include <stdio.h>

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 960, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : NULL;
    if (!renderer)
        return 1;
    SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    printf("first frame drawn\n");
    fflush(stdout);
    return 0;
}

// Entry of the assistant bridge.
int main(int, char**)
{
    return 0;
}

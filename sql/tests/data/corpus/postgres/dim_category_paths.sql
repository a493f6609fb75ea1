-- Category paths, walked depth first so that children follow their parent; a
-- category that points back at an ancestor is flagged instead of looping forever.
with recursive category_tree (category_id, parent_id, category_name, depth) as (
    select category_id, parent_id, category_name, 0
    from __ref('stg_shop__categories')
    where parent_id is null

    union all

    select c.category_id, c.parent_id, c.category_name, t.depth + 1
    from __ref('stg_shop__categories') c
    join category_tree t on c.parent_id = t.category_id
) search depth first by category_name, category_id set display_order
  cycle category_id set is_loop to true default false using visited_path

select
    category_id,
    parent_id,
    repeat('  ', depth) || category_name as indented_name,
    depth,
    row_number() over (order by display_order) as display_rank,
    is_loop
from category_tree
where not is_loop
order by display_order

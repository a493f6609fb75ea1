with recursive categories as (
    select * from __ref('stg_catalog__categories')
),

tree as (
    select
        category_id,
        parent_category_id,
        category_name,
        1 as depth,
        [category_name] as path_names,
        cast(category_id as string) as path_ids
    from categories
    where parent_category_id is null

    union all

    select
        c.category_id,
        c.parent_category_id,
        c.category_name,
        t.depth + 1,
        array_concat(t.path_names, [c.category_name]),
        concat(t.path_ids, '/', cast(c.category_id as string))
    from categories c
    join tree t on c.parent_category_id = t.category_id
    where t.depth < 10
)

select
    category_id,
    parent_category_id,
    category_name,
    depth,
    array_to_string(path_names, ' > ') as full_path,
    path_ids,
    path_names[ordinal(1)] as top_level_category,
    path_names[safe_ordinal(2)] as second_level_category
from tree

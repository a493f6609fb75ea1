select
    p.id as product_id,
    p.name as product_name,
    p.price_cents / 100.0 as list_price,
    c.name as category_name,
    coalesce(array_agg(distinct t.tag order by t.tag) filter (where t.tag is not null), '{}') as tags,
    count(v.id) as variant_count,
    min(v.price_cents) / 100.0 as min_variant_price,
    max(v.price_cents) / 100.0 as max_variant_price,
    bool_or(v.inventory > 0) as in_stock,
    p.attributes ->> 'brand' as brand,
    (p.attributes -> 'dimensions' ->> 'weight_g')::numeric as weight_g,
    p.created_at,
    greatest(p.updated_at, max(v.updated_at)) as updated_at
from __source('app', 'products') as p
left join __source('app', 'categories') as c on c.id = p.category_id
left join __source('app', 'product_tags') as t on t.product_id = p.id
left join __source('app', 'variants') as v on v.product_id = p.id and v.deleted_at is null
where p.deleted_at is null
group by p.id, p.name, p.price_cents, c.name, p.attributes, p.created_at, p.updated_at
